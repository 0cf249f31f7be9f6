// The bare program the start-up benchmark compares rolvega-cli check with:
// it reads the file given line by line and prints how many lines it has.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1]);
    std::string line;
    long lines = 0;
    while (std::getline(in, line)) ++lines;
    std::cout << argv[1] << ": " << lines << " lines\n";
    return in.bad() ? 1 : 0;
}
