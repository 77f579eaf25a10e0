/* A tiny library for the LoadLibrary tests. */
__attribute__((visibility("default"))) int vlm_test_answer(void) { return 42; }
