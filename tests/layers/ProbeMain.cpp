// The entry point of the link probes: they are linked, never run.
int main() {
    return 0;
}
