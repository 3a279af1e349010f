// The engine's own containers and text: growth that moves elements the
// caller still refers to, and lifetimes of what they hold.
#include <gtest/gtest.h>

#include <string>

#include "syntax/containers.h"
#include "syntax/text.h"

namespace velm::syntax {
namespace {

// Counts live instances, so that every construction has its destruction.
struct Counted {
  static inline int live = 0;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  Counted(Counted&& o) noexcept : value(o.value) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};

TEST(Vec, GrowingKeepsArgumentsThatReferToItsOwnElements) {
  Vec<int> ints{1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 100; ++i) ints.push_back(ints[0]);
  ints.append(ints.begin(), ints.begin() + 8);
  ASSERT_EQ(ints.size(), 116u);
  EXPECT_EQ(ints.back(), 8);
  EXPECT_EQ(ints[107], 1);

  Vec<Text> texts{"a", "bb"};
  for (int i = 0; i < 100; ++i) texts.push_back(texts[1]);
  texts.append(texts.begin(), texts.end());
  ASSERT_EQ(texts.size(), 204u);
  EXPECT_EQ(texts.back(), "bb");
  EXPECT_EQ(texts[102], "a");
}

TEST(Vec, EveryElementIsDestroyedOnce) {
  {
    Vec<Counted> v;
    for (int i = 0; i < 50; ++i) v.emplace_back(i);
    Vec<Counted> copy = v;
    Vec<Counted> moved = static_cast<Vec<Counted>&&>(copy);
    moved.truncate(10);
    moved.insert_at(0, Counted(-1));
    EXPECT_EQ(moved[0].value, -1);
    EXPECT_EQ(moved[10].value, 9);
    v = moved;
    EXPECT_EQ(Counted::live, 22);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Optional, HoldsAndReleasesItsValue) {
  {
    Optional<Counted> a;
    EXPECT_FALSE(a);
    a.emplace(7);
    Optional<Counted> b = a;
    Optional<Counted> c = static_cast<Optional<Counted>&&>(b);
    EXPECT_EQ(c->value, 7);
    a.reset();
    EXPECT_FALSE(a.has_value());
    c = a;
    EXPECT_FALSE(c);
    EXPECT_EQ(Counted::live, 1);  // b's moved-from value stays until b ends
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Text, BuildsAndStaysTerminated) {
  Text t;
  EXPECT_STREQ(t.c_str(), "");
  t.insert_front('_');
  EXPECT_STREQ(t.c_str(), "_");
  for (int i = 0; i < 5; ++i) t += t.view();  // a view of itself, across growth
  EXPECT_EQ(t, std::string(32, '_'));
  t.insert_front('F');
  EXPECT_EQ(t.size(), 33u);
  EXPECT_EQ(t[0], 'F');
  EXPECT_EQ(std::string(t.c_str()).size(), 33u);

  EXPECT_EQ(cat({"at byte ", decimal(0), ", ", decimal(18446744073709551615ull)}),
            "at byte 0, 18446744073709551615");
  EXPECT_EQ("`" + Text("x") + '`', "`x`");
}

}  // namespace
}  // namespace velm::syntax
