#pragma once
// One document as the programs hold it, with a scripted user: the application state, the store
// that refers to it, and the file operations bound to both.

#include "CreditFiles.h"
#include "ScriptedPrompts.h"

struct ScriptedDocument {
    CAppState app;
    CCreditStore store{app};
    ScriptedPrompts prompts;
    CCreditFiles files{store, prompts};
};
