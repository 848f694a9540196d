#include "app/CommandLine.h"

int main(int argc, char** argv) { return ZandrelMain(argc, argv); }
