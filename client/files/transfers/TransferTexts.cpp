/*
 * Turns a job and its summary into the title, status, rate and percentage the progress display
 * shows, all through the look's translated texts. The percentage prefers bytes, falls back to a
 * count of files, and is 100 for certain only when the job finished with every file done.
 */
#include "transfers/TransferTexts.h"

#include "service/FileLabels.h"
#include "widgets/WorkbenchLook.h"

#include <cmath>

namespace brivane::client {

QString durationLabel(qint64 seconds, const WorkbenchLook &look)
{
    // Under a minute, seconds are shown; from 60 up, minutes rounded up: 61 s gives (61 + 59) / 60
    // = 2 min.
    if (seconds < 60)
        return look.t(QStringLiteral("timeSeconds"), {{QStringLiteral("count"), QString::number(seconds)}});
    return look.t(QStringLiteral("timeMinutes"),
                  {{QStringLiteral("count"), QString::number((seconds + 59) / 60)}});
}

TransferTexts transferTexts(const TransferJob &job, const TransferSummary &summary, const WorkbenchLook &look)
{
    const bool upload = job.kind == TransferKind::Upload;
    TransferTexts texts;
    // "current" counts settled files, done, failed or cancelled, so the title also advances on
    // failures.
    texts.title = look.t(upload ? QStringLiteral("uploadProgress") : QStringLiteral("downloadProgress"),
                         {{QStringLiteral("current"), QString::number(summary.settled())},
                          {QStringLiteral("total"), QString::number(summary.total)}});
    if (summary.finished && summary.failed == 0 && summary.cancelled == 0) {
        texts.percent = 100;
    } else if (summary.bytesTotal > 0) {
        // For 3 MB done of 12 MB known, this gives 25. Files of unknown size add bytes done but no
        // total, so the value can exceed 100; the bound below clamps it.
        texts.percent = int(std::lround(100.0 * double(summary.bytesDone) / double(summary.bytesTotal)));
    } else if (summary.total > 0) {
        // With no size known, the share of settled files is used: 1 of 4 gives 25.
        texts.percent = int(std::lround(100.0 * summary.settled() / summary.total));
    }
    texts.percent = qBound(0, texts.percent, 100);

    if (summary.preparing) {
        texts.status = look.t(QStringLiteral("uploadPreparingDirectories"));
    } else if (!summary.finished) {
        if (!summary.current.isEmpty())
            texts.status = look.t(upload ? QStringLiteral("uploading") : QStringLiteral("downloadingFile"),
                                  {{QStringLiteral("file"), summary.current.join(QLatin1String(", "))}});
        else
            texts.status = look.t(QStringLiteral("uploadPreparingFiles"));
        if (summary.bytesPerSecond) {
            const QString speed = fileSizeLabel(qint64(*summary.bytesPerSecond));
            texts.rate = summary.secondsLeft
                ? look.t(QStringLiteral("transferSpeed"),
                         {{QStringLiteral("speed"), speed},
                          {QStringLiteral("time"), durationLabel(*summary.secondsLeft, look)}})
                : speed + QLatin1String("/s");
        }
    } else if (summary.failed > 0) {
        texts.status = look.t(QStringLiteral("transferFailedSummary"),
                              {{QStringLiteral("failed"), QString::number(summary.failed)},
                               {QStringLiteral("total"), QString::number(summary.total)}});
    } else if (summary.cancelledByUser || summary.cancelled > 0) {
        texts.status =
            look.t(upload ? QStringLiteral("uploadCancelled") : QStringLiteral("downloadCancelled"));
    } else {
        texts.status = look.t(QStringLiteral("uploadComplete"));
    }
    return texts;
}

} // namespace brivane::client
