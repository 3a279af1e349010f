// Empty: the corpus manifest only exists to have its dependencies fetched.
