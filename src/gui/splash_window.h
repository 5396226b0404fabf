#pragma once
#include <QWidget>
#include <string>

class QLabel;
class QTimer;

namespace tessar {

class MessageCatalogue;

// The start-up's picture window: product name, title, description and
// version over the product picture, with a legal and a rights notice.
// Dismissed by its timer 5 seconds after its creation, by Escape or by a
// click on the picture (not on a label); never modal: it only raises its
// signal, which the start-up waits for, and neither hides nor closes itself.
class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  // catalogue: translates the window's texts (section "fSplash"); none keeps
  // the built-in ones.
  SplashWindow(MessageCatalogue* catalogue, const std::string& productName, const std::string& title,
               const std::string& description, const std::string& versionText, const std::string& companyName,
               QWidget* parent = nullptr);

  // The dismissal signal: 0 until dismissed, then Cancel (2).
  int ModalResult() const { return modalResult_; }
  bool Dismissed() const { return modalResult_ != 0; }
  // Whether the transparent parts of the picture show what lies behind.
  bool SeeThrough() const { return seeThrough_; }

  // Whether the desktop composes translucent windows (a compositing manager
  // on X11; every Wayland compositor).
  static bool DesktopComposites();

 signals:
  void dismissed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* Label(const char* name, const QString& text, int left, int top, int pixelSize, bool bold);
  void Dismiss();
  void TimerTimer() { Dismiss(); }
  void LogoClick() { Dismiss(); }

  int modalResult_ = 0;
  bool seeThrough_ = false;
  QLabel* Logo_;
  QTimer* Timer_;
};

}  // namespace tessar
