// Linked with one layer of the program taken whole and only the libraries that layer declares: the link fails
// when the layer uses another that its target does not name.
int main() { return 0; }
