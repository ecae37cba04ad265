// The preset alert tones: the default tone and thirteen others, synthesized by the build and
// compiled in as resources.
#pragma once

#include <QString>
#include <QStringList>

namespace bb::services {

// The resource that a "preset:" key names, or an empty text for a key outside the table.
QString preset_tone_resource(const QString& key);

// The default tone, played for the empty sound text and as every fallback.
QString default_tone_resource();

// Every key of the table, in table order.
QStringList preset_tone_keys();

}  // namespace bb::services
