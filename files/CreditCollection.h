#pragma once
// The one collection of credit records as a program, a test, a benchmark or a fuzz target holds
// it: the application state, the store that counts into it, and the file operations on that
// store, made together in the order they refer to each other.

#include "AppState.h"
#include "CreditFiles.h"
#include "CreditStore.h"
#include "StoreMemory.h"
#include "UserPrompts.h"

#include <utility>

// The collection, for a holder that keeps the user the file operations talk to.
class CCreditCollection {
  public:
    // The programs pass SystemStoreMemory(); the heap serves tests.
    explicit CCreditCollection(IUserPrompts& prompts, IStoreMemory& memory = IStoreMemory::Heap())
        : store(app, memory), files(store, prompts) {}
    CCreditCollection(const CCreditCollection&) = delete;
    CCreditCollection& operator=(const CCreditCollection&) = delete;

    // Declared in this order: the store refers to the state, the files to the store.
    CAppState app;
    CCreditStore store;
    CCreditFiles files;
};

// The user of a collection that has one of its own, in a base of its own: made before the
// collection whose file operations report to it, and gone after it.
template <typename Prompts> struct CCollectionUser {
    template <typename... Args>
    explicit CCollectionUser(Args&&... args) : prompts(std::forward<Args>(args)...) {}
    Prompts prompts;
};

// The collection with its own user (the window program's document, the command-line run, a
// test's scripted user, the benchmark's): `memory` as above, then what `Prompts` is made from.
template <typename Prompts>
class CPromptedCollection : public CCollectionUser<Prompts>, public CCreditCollection {
  public:
    template <typename... Args>
    explicit CPromptedCollection(IStoreMemory& memory = IStoreMemory::Heap(), Args&&... args)
        : CCollectionUser<Prompts>(std::forward<Args>(args)...),
          CCreditCollection(this->prompts, memory) {}
};
