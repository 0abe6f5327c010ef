/*
 * Gathers every picture listed in kIconResources into one QIcon.
 */
#include "ProgramIcon.h"

#include "Pictures.h"

QIcon ProgramIcon() {
    QIcon icon;
    for (const char* path : kIconResources)
        icon.addFile(QString::fromLatin1(path));
    return icon;
}
