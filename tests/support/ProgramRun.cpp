#include "tests/support/ProgramRun.h"

#include <QRegularExpression>

QByteArray WithoutBatchTimings(const QByteArray& err)
{
    static const QRegularExpression timings(
        QStringLiteral("^(line [0-9]+: [0-9]+ ads written|[0-9]+ ads a second)\\n"),
        QRegularExpression::MultilineOption);
    return QString::fromUtf8(err).remove(timings).toUtf8();
}
