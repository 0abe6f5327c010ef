/*
 * Supplies the About box's texts and strips default extensions for file dialogs.
 */
#include "AppDialogs.h"

#include "Version.h"

AboutText AboutBoxText() {
    return {"About Tallnox Ratiobooks", "Tallnox Ratiobooks Version " RATIOBOOKS_VERSION,
            "Written by the Ratiobooks authors"};
}

std::string PlainExtension(const std::string& defaultExtension) {
    std::string extension = defaultExtension;
    if (extension.rfind("*.", 0) == 0)
        extension.erase(0, 2);
    else if (extension.rfind('.', 0) == 0)
        extension.erase(0, 1);
    // Checked only after the prefix is gone, or the star of "*.rbk" would count as a wildcard.
    if (extension.find_first_of("*?") != std::string::npos)
        return {};
    return extension;
}
