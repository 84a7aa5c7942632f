/*
 * Builds the converter-search dialog at fixed pixel places and runs it through RunSmallDialog, so
 * it is centred on its owner and hands focus back when it closes. The last cleaned From/To pair
 * lives in one static that LastConverterSearch returns. The Search handler stores both values
 * before checking them, so an empty pair is still kept while the warning shows.
 */
#include "qt/gui/search_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/messages.h"
#include "net/targets.h"
#include "qt/gui/small_dialog.h"

namespace tarnwick::gui {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Function-local static, made on first call and kept for the rest of the run; the click handler
// writes it and LastConverterSearch reads it.
ConverterSearchTerms& Terms() {
  static ConverterSearchTerms terms;
  return terms;
}

// Returns the widget with the type it was passed, so callers keep a QLineEdit* or QPushButton*
// without a cast.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& place) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(place);
  return widget;
}

}  // namespace

const ConverterSearchTerms& LastConverterSearch() { return Terms(); }

void OpenConverterSearch(QWidget* owner) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("converterSearch"));
  dialog.setWindowTitle(Text(Lookup("Custom-Converter", "Title")));
  dialog.setFixedSize(370, 60);

  Place(new QLabel(Text(Lookup("Custom-Converter", "From")), &dialog), "fromLabel", QRect(10, 23, 40, 20));
  QLineEdit* from = Place(new QLineEdit(&dialog), "from", QRect(50, 20, 80, 20));
  Place(new QLabel(Text(Lookup("Custom-Converter", "To")), &dialog), "toLabel", QRect(150, 23, 30, 20));
  QLineEdit* to = Place(new QLineEdit(&dialog), "to", QRect(180, 20, 80, 20));
  // The default button: Enter in either field presses it; Escape rejects.
  QPushButton* search =
      Place(new QPushButton(Text(Lookup("Custom-Converter", "Search")), &dialog), "search", QRect(280, 18, 80, 25));
  search->setDefault(true);

  // The handler captures dialog, from and to by reference. It can fire only during the exec inside
  // RunSmallDialog, while all three still live.
  QObject::connect(search, &QPushButton::clicked, &dialog, [&] {
    Terms().from = CleanExtension(from->text().toStdString());
    Terms().to = CleanExtension(to->text().toStdString());
    if (Terms().from.empty() || Terms().to.empty()) {
      WarningBox(Lookup("Msg", "Empty extensions"));
      return;
    }
    // Out of the way before the browser comes up.
    dialog.hide();
    OpenTarget(ConverterSearchTarget(Terms().from, Terms().to));
    dialog.accept();
  });

  from->setFocus();
  RunSmallDialog(dialog, owner);
}

}  // namespace tarnwick::gui
