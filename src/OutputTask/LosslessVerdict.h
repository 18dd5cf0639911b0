#pragma once

// What a lossless task can't copy of its clips, or where its cuts fall back,
// as the media engine's check found it: kinds and their figures, kept by the
// task and put into words each time the row shows them, in the language of
// that moment.

#include "IAccurateTrimManager.h"
#include "ProjectData/losslessjoinrefusal.h"

#include <QList>
#include <QString>

using LosslessVerdict = QList<Moorland::LosslessNotice>;

// The verdict of a trim manager's last check.
LosslessVerdict LosslessVerdictOf(Moorland::IAccurateTrimManager* trim);
// The verdict in words, one line per notice; empty when nothing.
QString LosslessVerdictWords(const LosslessVerdict& verdict);
