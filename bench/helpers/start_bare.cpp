// The reference for process start: a C++ program that returns from main at once.
int main() { return 0; }
