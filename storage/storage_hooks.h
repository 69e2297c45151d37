#pragma once
// The storage layer runs without windows. Where it has to ask the user (the password of an
// enciphered file) or tell something in a plain message box, it calls these hooks; the program
// installs the real dialogs at start, tests install their own answers.
#include <QString>
#include <functional>

struct TStorageHooks {
    // A plain message box with one OK button.
    std::function<void(const QString &Text)> ShowPlainMessage;
    // Shows the password entry dialog with FileLabel in its file label. True with the entry in
    // Password when the user confirmed with OK (the entry may be empty); False when cancelled.
    std::function<bool(const QString &FileLabel, QString &Password)> AskPassword;
};

// The installed hooks. Without a message hook the plain message goes to the foundation's message
// box (MsgBox, answered by its own handler); without a password hook the question counts as
// cancelled.
TStorageHooks &StorageHooks();

// Helpers that call the hooks when they are set.
void StorageShowMessage(const QString &Text);
bool StorageAskPassword(const QString &FileLabel, QString &Password);

// Installs hooks for the lifetime of the object and puts the previous ones back afterwards.
class TScopedStorageHooks {
public:
    explicit TScopedStorageHooks(TStorageHooks Hooks) : m_saved(StorageHooks()) { StorageHooks() = std::move(Hooks); }
    ~TScopedStorageHooks() { StorageHooks() = m_saved; }
    TScopedStorageHooks(const TScopedStorageHooks &) = delete;
    TScopedStorageHooks &operator=(const TScopedStorageHooks &) = delete;

private:
    TStorageHooks m_saved;
};
