// The content records of the display box: one displayed item (a text in one
// font and colour, or a named picture; optionally clickable with an action
// string and an attached object) and a row of them.
#pragma once
#include <QString>
#include <QVector>
#include <memory>
#include <typeinfo>

// The object a caller attaches to a cell. Ownership is shared: a Click raised
// for a cell keeps the object alive even when the caller has meanwhile
// rebuilt its records or the box's content.
class CellAttachment {
 public:
  CellAttachment() = default;
  template <class T>
  CellAttachment(std::shared_ptr<T> object)  // NOLINT: converts implicitly on purpose
      : object_(std::move(object)), type_(object_ ? &typeid(T) : nullptr) {}

  bool IsEmpty() const { return !object_; }
  // The object when it was attached as a T, else null.
  template <class T>
  std::shared_ptr<T> As() const {
    if (!object_ || *type_ != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(object_);
  }
  const void* Get() const { return object_.get(); }

 private:
  std::shared_ptr<void> object_;
  const std::type_info* type_ = nullptr;
};

struct DisplayCell {
  bool Highlighted = false;
  // The cell's box as last drawn (twips, box coordinates at that paint).
  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  QString Text;  // for a picture cell: the picture's name in Images
  CellAttachment AttachedData;
  bool IsImage = false;
  bool IsBackgroundX = false;  // the next cell starts at this cell's left edge
  bool IsBackgroundY = false;  // the cell does not push the row's bottom down
  bool Clickable = false;      // exactly when EventName is not empty
  QString EventName;
  quint32 HighlightColour = 0;
  quint32 BackColour = 0;
  bool BackTransparent = false;
  qint16 FontSize = 0;  // points; the face is always Arial
  quint32 FontColour = 0;
  bool FontBold = false, FontItalic = false, FontUnderline = false;
};

struct DisplayRow {
  QVector<DisplayCell> Cells;
  qint16 CellCount() const { return static_cast<qint16>(Cells.size()); }
};
