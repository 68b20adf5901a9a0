// One generator for every drawn control; ids already handed out are kept, so
// that two controls never share one even when the draw repeats a value.
#include "controls/DrawnControlIds.h"

#include <QRandomGenerator>
#include <QSet>

namespace DrawnControlIds {

float NewRandID() {
  static QSet<float> used;
  static QRandomGenerator generator(QRandomGenerator::global()->generate());
  for (;;) {
    const float id = static_cast<float>(generator.generateDouble());
    if (id > 0.0f && id < 1.0f && !used.contains(id)) {
      used.insert(id);
      return id;
    }
  }
}

}  // namespace DrawnControlIds
