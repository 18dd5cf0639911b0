#pragma once

// A codec named as people know it ("H.264", "AMR-NB"), from the media
// layer's own name for it ("h264", "amr_nb"); every text the user reads
// that names a codec goes through here, notices and failures alike.

#include <QString>

namespace CodecWords {

// The common name of the media layer's codec name; a codec without one
// keeps the layer's name.
QString CommonName(const QString& codec);

} // namespace CodecWords
