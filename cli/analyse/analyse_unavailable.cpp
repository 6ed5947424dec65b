// A build without the part analysis (no Embree or assimp) has no `analyse` command.
#include "commands.h"

void AddAnalyseCommand(CLI::App&, int&) {}
