/// No lifetime at all.
struct Plain<T>(pub T, Vec<T>) where T: Default;
