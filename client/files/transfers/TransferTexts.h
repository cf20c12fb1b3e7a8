#pragma once

#include "transfers/TransferQueue.h"

#include <QString>

namespace brivane::client {

class WorkbenchLook;

// The texts of a transfer job as the progress display shows them.
struct TransferTexts
{
    QString title; // "Upload progress (2/5)"
    QString status; // what is moving now, or how the job ended
    QString rate; // speed and time left; empty when not known
    int percent = 0;
};

TransferTexts transferTexts(const TransferJob &job, const TransferSummary &summary,
                            const WorkbenchLook &look);

// "42 s", "3 min".
QString durationLabel(qint64 seconds, const WorkbenchLook &look);

} // namespace brivane::client
