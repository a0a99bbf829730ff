#include "screen/pick_list.h"

#include "terminal/key_codes.h"
#include "screen/keyboard.h"

// The item whose text holds the cell (x, y), 0 for none.
static int ItemAt(const PickListLayout& list, int x, int y) {
  const int item = y - list.y0;
  if (item < 1 || item > static_cast<int>(list.items.size())) return 0;
  const int width = static_cast<int>(list.items[static_cast<std::size_t>(item - 1)].size());
  return x >= list.x && x < list.x + width ? item : 0;
}

// The mouse as keys: a turn of the wheel is Up or Down; a click on an item
// moves there and is Enter. Anything else is no key at all (-1).
static int PointerKey(const PickListLayout& list, const PointerEvent& p, int& current) {
  switch (p.kind) {
    case PointerEvent::Kind::WheelUp: return kScanUp;
    case PointerEvent::Kind::WheelDown: return kScanDown;
    case PointerEvent::Kind::Click:
      if (const int item = ItemAt(list, p.x, p.y); item != 0) {
        current = item;
        return kKeyEnter;
      }
      return -1;
  }
  return -1;
}

static void WriteItem(const PickListLayout& list, int item, Colors colors) {
  MoveCursor(list.x, static_cast<uint8_t>(list.y0 + item));
  SetColors(colors.fg, colors.bg);
  WriteText(list.items[static_cast<std::size_t>(item - 1)]);
}

// The highlighted item has the focus, from its first character.
static void Highlight(const PickListLayout& list, int item) {
  WriteItem(list, item, list.highlight);
  SetFocus(list.x, static_cast<uint8_t>(list.y0 + item));
}

std::optional<int> PickList(const PickListLayout& list) {
  if (list.saves) SaveBox(SavedRect(*list.window));
  if (list.window != nullptr) {
    DrawWindow(*list.window);
    if (!list.title.empty()) {
      MoveCursor(list.titleX, list.titleY);
      SetColors(list.titleColors.fg, list.titleColors.bg);
      WriteText(list.title);
    }
  }
  const int n = static_cast<int>(list.items.size());
  for (int i = 1; i <= n; ++i) WriteItem(list, i, list.normal);
  int current = 1;
  Highlight(list, current);

  for (;;) {
    const Input in = GetInput(kPointerToo);
    int clicked = current;
    const int key = in.kind == Input::Kind::Key ? in.key : PointerKey(list, in.pointer, clicked);
    if (key < 0) continue;  // a click beside the items: nothing happens
    // Every key first rewrites the current item in the normal colours.
    WriteItem(list, current, list.normal);
    current = clicked;
    if (key == kScanDown) {
      current = current == n ? 1 : current + 1;
    } else if (key == kScanUp) {
      current = current == 1 ? n : current - 1;
    } else if (key == kKeyEsc) {
      if (list.esc == EscRule::ChooseItem) return list.escItem;
      if (list.esc == EscRule::Abandon) return std::nullopt;
    }
    Highlight(list, current);
    if (key == kKeyEnter) break;
  }
  if (list.saves) RestoreBox(SavedRect(*list.window));
  return current;
}
