#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessar {

// What the catalogue needs to know of a window, data module or control to
// translate it: a small view that the window front implements over its
// widgets. Class names keep the Delphi names ("TfMain", "TForm", "TControl").
class Component {
 public:
  virtual ~Component() = default;

  virtual std::string ClassName() const = 0;
  virtual std::string Name() const = 0;
  // True when className is the component's class or one of its ancestors.
  virtual bool IsKindOf(std::string_view className) const = 0;
  // The components it owns, in ownership order.
  virtual std::vector<Component*> Components() const = 0;

  // Text properties ("Caption", "Hint", "DisplayLabel"); nullopt when the
  // component has no such property. SetText may raise when the value cannot
  // be assigned.
  virtual std::optional<std::string> GetText(std::string_view property) const = 0;
  virtual void SetText(std::string_view property, const std::string& value) = 0;

  // The label sub-component of a labelled edit, or null.
  virtual Component* EditLabel() const { return nullptr; }

  // The item list of a combo box; empty for other components.
  virtual int ItemCount() const { return 0; }
  virtual std::string Item(int) const { return {}; }
  virtual void SetItem(int, const std::string&) {}
};

// A plain component tree held in memory: for tests and for fronts that build
// their tree by hand.
class MemoryComponent final : public Component {
 public:
  MemoryComponent(std::string className, std::string name, std::vector<std::string> ancestors = {})
      : className_(std::move(className)), name_(std::move(name)), ancestors_(std::move(ancestors)) {}

  std::string ClassName() const override { return className_; }
  std::string Name() const override { return name_; }
  bool IsKindOf(std::string_view className) const override {
    if (className == className_) return true;
    for (const auto& a : ancestors_)
      if (a == className) return true;
    return false;
  }
  std::vector<Component*> Components() const override {
    std::vector<Component*> out;
    for (const auto& c : owned_) out.push_back(c.get());
    return out;
  }

  std::optional<std::string> GetText(std::string_view property) const override {
    for (const auto& p : properties_)
      if (p.name == property) return p.value;
    return std::nullopt;
  }
  void SetText(std::string_view property, const std::string& value) override;

  Component* EditLabel() const override { return editLabel_.get(); }

  int ItemCount() const override { return static_cast<int>(items_.size()); }
  std::string Item(int index) const override { return items_.at(static_cast<std::size_t>(index)); }
  void SetItem(int index, const std::string& value) override {
    items_.at(static_cast<std::size_t>(index)) = value;
  }

  // Adds an owned component and returns it.
  MemoryComponent& Add(std::string className, std::string name, std::vector<std::string> ancestors = {}) {
    owned_.push_back(
        std::make_unique<MemoryComponent>(std::move(className), std::move(name), std::move(ancestors)));
    return *owned_.back();
  }
  // Gives the component the property (readOnly: assigning it raises).
  MemoryComponent& Testo(std::string property, std::string value, bool readOnly = false);
  MemoryComponent& CreateEditLabel(std::string className, std::string name,
                                   std::vector<std::string> ancestors = {}) {
    editLabel_ =
        std::make_unique<MemoryComponent>(std::move(className), std::move(name), std::move(ancestors));
    return *editLabel_;
  }
  MemoryComponent& Voci(std::vector<std::string> items) {
    items_ = std::move(items);
    return *this;
  }
  const std::vector<std::string>& Voci() const { return items_; }

 private:
  struct Property {
    std::string name;
    std::string value;
    bool readOnly = false;
  };
  std::string className_;
  std::string name_;
  std::vector<std::string> ancestors_;
  std::vector<std::unique_ptr<MemoryComponent>> owned_;
  std::vector<Property> properties_;
  std::unique_ptr<MemoryComponent> editLabel_;
  std::vector<std::string> items_;
};

}  // namespace tessar
