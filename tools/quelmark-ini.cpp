// quelmark-ini: the front end of the tool, without Qt. It hands every invocation to the full
// tool.

#include "FullTool.h"

int main(int, char *argv[])
{
    FullTool::handOver(argv);
}
