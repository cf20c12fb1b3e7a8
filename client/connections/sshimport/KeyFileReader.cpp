/*
 * Reads private-key files from disk and classifies them, mapping the form reported by
 * classifyPrivateKeyText onto KeyFileState. read moves its result through Missing, then
 * Unreadable, then a classification, and returns at the first check that fails with the state
 * reached so far.
 */
#include "sshimport/KeyFileReader.h"

#include "vault/KeyEncryption.h"

#include <QFile>
#include <QFileInfo>

namespace brivane::client {

KeyFileState classifyPrivateKey(const QByteArray &text)
{
    // Any form without its own case falls through to NotAPrivateKey below.
    switch (classifyPrivateKeyText(text)) {
    case PrivateKeyForm::Plain:
        return KeyFileState::Plain;
    case PrivateKeyForm::Encrypted:
        return KeyFileState::Encrypted;
    case PrivateKeyForm::NotAPrivateKey:
        break;
    }
    return KeyFileState::NotAPrivateKey;
}

KeyFile KeyFileReader::read(const QString &path) const
{
    KeyFile key {path, KeyFileState::Missing, {}};
    const QFileInfo info(path);
    if (!info.exists())
        return key;
    // This is set before the checks below, so each early return reports Unreadable.
    key.state = KeyFileState::Unreadable;
    if (!info.isFile())
        return key;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return key;
    // One byte more than the limit is read. A file of exactly MAX_KEY_FILE_BYTES passes, and a
    // larger one is detected without reading it all.
    const QByteArray content = file.read(MAX_KEY_FILE_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        return key;
    key.state =
        content.size() > MAX_KEY_FILE_BYTES ? KeyFileState::NotAPrivateKey : classifyPrivateKey(content);
    // Latin-1 maps each byte to one character, so no byte of the key is lost.
    if (key.isUsable())
        key.text = QString::fromLatin1(content);
    return key;
}

} // namespace brivane::client
