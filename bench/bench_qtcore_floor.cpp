// A process that only loads QtCore and exits: the floor of any start-up of the tool.

#include <QtGlobal>

int main()
{
    // One call into QtCore, so that no linker drops the library as unneeded.
    return qVersion() == nullptr;
}
