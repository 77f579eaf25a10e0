// setup: the installer.
#include "setup/app/setup_entry.h"

int main(int argc, char** argv) { return vlm::SetupMain(argc, argv); }
