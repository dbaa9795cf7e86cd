// A library for the end-to-end test to load into a client of the helper:
// code that the helper did not vet, mapped from a file its user owns.
extern "C" int vantorelHelperTestPlugin() {
    return 42;
}
