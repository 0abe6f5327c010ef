#pragma once
// Test hooks of the Windows file layer alone, beside the FileFaults that every platform shares.
// Both stay as they are set until disarmed.

struct Win32FileHooks {
    // Called at each step of a save that changes something on disk (a file created, bytes
    // handed over or synced, a rename, a removal), with the step's name, so that a test can
    // stop the process at each step in turn.
    void (*atStep)(const char* step) = nullptr;
    // The target's folder refuses new files, as one where the user may write the file but not
    // add to the folder: a save then rewrites the target in place.
    bool folderRefusesNewFiles = false;

    static Win32FileHooks& Armed();
    static void DisarmAll() { Armed() = Win32FileHooks{}; }
};
