#pragma once

#include "service/RemoteFileRecords.h"
#include "views/FilePrompts.h"

#include <QString>

class QWidget;

namespace brivane::client {

class TransferQueue;
class WorkbenchLook;

// Saving a remote file into a local folder. The remote name is reduced to its last component first, a
// folder is refused (only files can be saved this way), and a file already there is replaced only when
// the user agrees.
class LocalDownload
{
public:
    enum class Outcome { Started, Directory, UnusableName, NotWritable, Declined };

    LocalDownload(TransferQueue &queue, const FilePrompts &prompts, const WorkbenchLook &look)
        : m_queue(queue), m_prompts(prompts), m_look(look)
    {
    }

    Outcome start(QWidget *over, const QString &connectionId, const RemoteFileEntry &entry,
                  const QString &localFolder);

private:
    TransferQueue &m_queue;
    FilePrompts m_prompts;
    const WorkbenchLook &m_look;
};

} // namespace brivane::client
