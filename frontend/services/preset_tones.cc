/*
 * Maps preset sound keys to resource paths through one constant table, which serves both the
 * lookup and the key list, so a new row reaches both.
 */
#include "frontend/services/preset_tones.h"

#include <array>
#include <utility>

namespace bb::services {
namespace {

constexpr std::array<std::pair<const char*, const char*>, 13> kPresetTones{{
    {"preset:system_basso", "basso"},
    {"preset:system_blow", "blow"},
    {"preset:system_bottle", "bottle"},
    {"preset:system_frog", "frog"},
    {"preset:system_funk", "funk"},
    {"preset:system_hero", "hero"},
    {"preset:system_morse", "morse"},
    {"preset:system_ping", "ping"},
    {"preset:system_pop", "pop"},
    {"preset:system_purr", "purr"},
    {"preset:system_sosumi", "sosumi"},
    {"preset:system_submarine", "submarine"},
    {"preset:system_tink", "tink"},
}};

QString tone_resource(const char* name) { return QStringLiteral(":/sounds/%1.wav").arg(QLatin1String(name)); }

}  // namespace

QString preset_tone_resource(const QString& key) {
  for (const auto& [preset_key, name] : kPresetTones) {
    // The whole key must match, case included: "preset:system_ping" gives ":/sounds/ping.wav",
    // while "ping" alone finds no row.
    if (key == QLatin1String(preset_key)) return tone_resource(name);
  }
  return {};
}

// This tone has no row in kPresetTones, so preset_tone_keys does not list it.
QString default_tone_resource() { return tone_resource("glass"); }

QStringList preset_tone_keys() {
  QStringList keys;
  for (const auto& entry : kPresetTones) keys.append(QLatin1String(entry.first));
  return keys;
}

}  // namespace bb::services
