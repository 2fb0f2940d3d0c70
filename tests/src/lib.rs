//! End-to-end tests of lor-vex live in `tests/tests/`.
