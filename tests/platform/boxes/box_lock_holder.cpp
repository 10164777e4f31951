// Test helper: box_lock_holder <folder> <box> opens the box, prints "open" (or "refused: "
// and the error, exit code 2) and keeps it open until its standard input closes.
#include "platform/boxes/box.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: box_lock_holder <folder> <box>\n";
        return 1;
    }
    std::unique_ptr<korvanta::platform::boxes::Box> box;
    try {
        box = korvanta::platform::boxes::Box::open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::cout << "refused: " << e.what() << std::endl;
        return 2;
    }
    std::cout << "open" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
