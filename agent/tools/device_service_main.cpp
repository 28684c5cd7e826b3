// Runs the device service alone in the foreground until it is stopped.
int main() { return 0; }
