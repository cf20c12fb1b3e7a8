#pragma once

#include <QByteArray>
#include <QString>

namespace brivane::client {

enum class KeyFileState { Missing, Unreadable, NotAPrivateKey, Plain, Encrypted };

// A key file as read from the disk. text is the key only for Plain and Encrypted.
struct KeyFile
{
    QString path;
    KeyFileState state = KeyFileState::Missing;
    QString text;

    bool isUsable() const { return state == KeyFileState::Plain || state == KeyFileState::Encrypted; }
};

// classifyPrivateKeyText (vault/KeyEncryption.h) in the terms of a key file.
KeyFileState classifyPrivateKey(const QByteArray &text);

// Reads key files from the local disk. Virtual so that tests can see which files are read, and when.
class KeyFileReader
{
public:
    // Anything larger is no key file.
    static constexpr qint64 MAX_KEY_FILE_BYTES = 256 * 1024;

    virtual ~KeyFileReader() = default;
    virtual KeyFile read(const QString &path) const;
};

} // namespace brivane::client
