#include "AppDialogs.h"

#include "Version.h"

AboutText AboutBoxText() {
    return {"About Tallnox Ratiobooks", "Tallnox Ratiobooks Version " RATIOBOOKS_VERSION,
            "Written by the Ratiobooks authors"};
}
