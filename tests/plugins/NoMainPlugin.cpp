// pf-test-nomain.so: a library without the entry point.

extern "C" __attribute__((visibility("default"))) int pf_test_not_main()
{
    return 1;
}
