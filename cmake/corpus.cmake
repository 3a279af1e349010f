# The corpus round trip: `velm-expand --parse --roundtrip` over every `.rs`
# file of the crates pinned in corpus/Cargo.toml. `corpus_fetch` fills the
# cache (.cache/corpus; a no-op when warm) as the fixture that
# `corpus_roundtrip` needs. Both carry the label `corpus`:
# `ctest -L corpus` runs just these, `ctest -LE corpus` skips them.
enable_testing()

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH VELM_ROOT_DIR)
set(VELM_CORPUS_DIR "${VELM_ROOT_DIR}/corpus")
set(VELM_CORPUS_CACHE "${VELM_ROOT_DIR}/.cache/corpus" CACHE PATH
    "Where the corpus crates are fetched to")
find_program(VELM_CARGO cargo HINTS "$ENV{CARGO_HOME}/bin" "$ENV{HOME}/.cargo/bin" REQUIRED)
find_program(VELM_BASH bash REQUIRED)
get_filename_component(VELM_CARGO_BIN_DIR "${VELM_CARGO}" DIRECTORY)

add_test(NAME corpus_fetch
  COMMAND ${CMAKE_COMMAND} -E env "CARGO=${VELM_CARGO}"
          "PATH=${VELM_CARGO_BIN_DIR}:$ENV{PATH}"
          ${VELM_BASH} ${VELM_CORPUS_DIR}/fetch.sh ${VELM_CORPUS_CACHE})
set_tests_properties(corpus_fetch PROPERTIES
  FIXTURES_SETUP velm_corpus LABELS corpus TIMEOUT 900)

add_test(NAME corpus_roundtrip
  COMMAND ${VELM_BASH} ${VELM_CORPUS_DIR}/check.sh $<TARGET_FILE:velm-expand> ${VELM_CORPUS_CACHE})
set_tests_properties(corpus_roundtrip PROPERTIES
  FIXTURES_REQUIRED velm_corpus LABELS corpus TIMEOUT 900)
