int lorvex_placeholder() { return 0; }
