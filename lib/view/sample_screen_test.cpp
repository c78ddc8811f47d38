// A whole screen written the way every screen of the application is written, and tested the way
// a user uses it: a form with validation, a keyed list with per-row actions, and an SVG chart,
// over a store that the screen reads through useStore.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "lib/platform/fake_platform.h"
#include "lib/view/binding.h"
#include "lib/view/hooks.h"
#include "lib/view/renderer.h"
#include "lib/view/store_hooks.h"

namespace tw::view {
namespace {

// ---- the feature's store: plain state plus a change signal ----

struct Expense {
  // Assigned by the store as "e1", "e2", ...; the list and the chart key their rows and bars by
  // it.
  std::string id;
  std::string title;
  long cents = 0;
  // useStore compares selected vectors with ==, and RowProps compares its expense, so both need
  // this.
  bool operator==(const Expense&) const = default;
};

// Every mutation emits changed_, which is what useStore subscribes to in the components.
class ExpenseStore {
 public:
  const std::vector<Expense>& expenses() const { return expenses_; }
  void add(std::string title, long cents) {
    // nextId_ only grows, so an id is never reused after a removal and a new row cannot take a
    // removed row's key.
    expenses_.push_back({"e" + std::to_string(++nextId_), std::move(title), cents});
    changed_.emit();
  }
  void remove(const std::string& id) {
    // Emits even when no id matched; useStore's == comparison then finds the list unchanged and
    // skips the re-render.
    std::erase_if(expenses_, [&](const Expense& e) { return e.id == id; });
    changed_.emit();
  }
  Signal<>& changed() { return changed_; }

 private:
  std::vector<Expense> expenses_;
  int nextId_ = 0;
  Signal<> changed_;
};

// The feature's typed handle, declared in the feature's own header.
const Context<ExpenseStore*> kExpenseStoreContext("Application");
ExpenseStore& useExpenseStore() { return *useRequiredContext(kExpenseStoreContext, "useExpenseStore"); }

// ---- the rules: free functions over plain records ----

struct ExpenseDraft {
  std::string title;
  // Kept as the raw typed text and parsed only on submit, so an invalid amount stays in the field.
  std::string amount;
};

struct DraftErrors {
  std::optional<std::string> title, amount;
  bool any() const { return title || amount; }
};

std::optional<long> parseCents(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Rejects empty text, trailing characters ("12abc"), infinities and NaN, and zero or negative
  // amounts ("-3").
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
  // Rounding instead of truncating absorbs binary error: 0.29 * 100 is 28.999..., which lround
  // turns into 29 cents.
  return std::lround(value * 100);
}

DraftErrors validate(const ExpenseDraft& d) {
  DraftErrors e;
  // A title of spaces only counts as missing; find_first_not_of answers npos for "" too.
  if (d.title.find_first_not_of(' ') == std::string::npos) e.title = "Enter a title";
  // Both checks always run, so both messages can show at once.
  if (!parseCents(d.amount)) e.amount = "Enter an amount greater than 0";
  return e;
}

std::string formatCents(long cents) {
  // Adding 100 and dropping the first digit pads to two digits for non-negative cents: 1250 gives
  // "150", then "50", then "12.50"; 5 gives "05", then "0.05".
  const std::string fraction = std::to_string(100 + cents % 100).substr(1);
  return std::to_string(cents / 100) + "." + fraction;
}

// ---- the components ----

Element ExpenseForm(const NoProps&) {
  ExpenseStore& store = useExpenseStore();
  State<ExpenseDraft> draft = useState(ExpenseDraft{});
  State<DraftErrors> errors = useState(DraftErrors{});
  NodeRef titleField = useNodeRef();
  NodeRef amountField = useNodeRef();

  // State handles and node refs are captured by value; the store is captured by reference, since
  // the provider keeps it alive.
  auto submit = [&store, draft, errors, titleField, amountField] {
    const DraftErrors found = validate(draft.get());
    // Errors are set before any early return, so messages show and clear on every submit.
    errors.set(found);
    // The title is checked first, so when both fields are invalid focus goes to the title.
    if (found.title) return titleField.focus();
    if (found.amount) return amountField.focus();
    // The dereference cannot fail here because validate has just accepted the amount.
    store.add(draft.get().title, *parseCents(draft.get().amount));
    // Clearing the draft empties both fields; focus then returns to the title for the next entry.
    draft.set({});
    titleField.focus();
  };
  // Links the label to the input by fieldId and, when there is an error, points aria-describedby
  // at a paragraph with id fieldId + "-error", e.g. "expense-title-error".
  auto field = [](const char* label, const char* fieldId, NodeRef target, TextBinding binding,
                  const std::optional<std::string>& error) {
    const std::string errorId = std::string(fieldId) + "-error";
    return h("div", cls("field"), h("label", htmlFor(fieldId), label),
             h("input", id(fieldId), ref(target), bound(std::move(binding)),
               when(error.has_value(), attr("aria-invalid", "true")),
               when(error.has_value(), attr("aria-describedby", errorId))),
             error ? h("p", id(errorId), cls("field-error"), role("alert"), *error) : empty());
  };
  // The handler sits on the form, so both the submit button's click and Enter in a field reach
  // submit.
  return h("form", cls("expense-form"), onSubmit(submit),
           field("Title", "expense-title", titleField, bindText(draft, &ExpenseDraft::title), errors.get().title),
           field("Amount", "expense-amount", amountField, bindText(draft, &ExpenseDraft::amount), errors.get().amount),
           h("button", type("submit"), "Add expense"));
}

struct RowProps {
  Expense expense;
  Callback<void(std::string)> onRemove;
  bool operator==(const RowProps&) const = default;
};

Element ExpenseRow(const RowProps& p) {
  return h("li", cls("expense-row"), h("span", cls("expense-title"), p.expense.title),
           h("span", cls("expense-amount"), formatCents(p.expense.cents)),
           h("button", ariaLabel("Remove " + p.expense.title), onClick([p] { p.onRemove(p.expense.id); }), "×"));
}

Element ExpenseChart(const NoProps&) {
  // Selects a copy of the list, so the chart re-renders only when the list itself changes.
  const auto& expenses = useStore(useExpenseStore(), [](const ExpenseStore& s) { return s.expenses(); });
  // Starting at 1 avoids dividing by zero when there are no expenses.
  long largest = 1;
  for (const auto& e : expenses) largest = std::max(largest, e.cents);
  Children bars;
  for (std::size_t i = 0; i < expenses.size(); ++i) {
    // Heights are scaled so the largest is 100, the viewBox height: 1250 and 4000 cents give 31.25
    // and 100.
    const double height = 100.0 * static_cast<double>(expenses[i].cents) / static_cast<double>(largest);
    // y = 100 - height puts every bar on the bottom edge; x steps by 24 for 20-wide bars, so 10
    // bars fill the 240-wide viewBox.
    bars.push_back(h("rect", key(expenses[i].id), attr("x", std::to_string(i * 24)),
                     attr("y", std::to_string(100 - height)), attr("width", "20"),
                     attr("height", std::to_string(height)), h("title", expenses[i].title)));
  }
  return h("svg", role("img"), ariaLabel("Expenses by size"), attr("viewBox", "0 0 240 100"), std::move(bars));
}

Element ExpenseScreen(const NoProps&) {
  ExpenseStore& store = useExpenseStore();
  const auto& expenses = useStore(store, [](const ExpenseStore& s) { return s.expenses(); });
  // useCallback keyed on the store's address keeps the same callback across renders.
  auto remove = useCallback<void(std::string)>([&store](std::string id) { store.remove(id); }, deps(&store));
  Children rows;
  // Rows are keyed by expense id, so removing one row leaves the others' elements in place.
  for (const auto& e : expenses) rows.push_back(component<RowProps>(ExpenseRow, {e, remove}, e.id));
  return h("main", cls("expense-screen"), h("h1", "Expenses"), component(ExpenseForm),
           expenses.empty() ? h("p", cls("empty-state"), "No expenses yet")
                            : h("ul", ariaLabel("Expenses"), std::move(rows)),
           component(ExpenseChart));
}

// ---- the test: as a user ----

class ExpenseScreenTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so platform and store exist before renderer is built
  // and the screen is mounted under the store's provider.
  ExpenseScreenTest() { renderer.mount(kExpenseStoreContext.provide(&store, component(ExpenseScreen))); }
  std::vector<std::string> rowTitles() {
    std::vector<std::string> out;
    // Matches only the list's title spans; the chart's title elements have no class and are not
    // counted.
    for (auto* n :
         platform.dom().all([](const Node&n, const std::string&) { return n.attr("class") == "expense-title"; }, {}))
      out.push_back(HeadlessDom::textContent(*n));
    return out;
  }
  std::size_t bars() {
    // Each rect is one chart bar.
    return platform.dom().all([](const Node& n, const std::string&) { return n.tag == "rect"; }, {}).size();
  }
  // Submits by clicking, which reaches the form through the submit button's default action.
  void add(const std::string& title, const std::string& amount) {
    platform.fill(platform.getByLabel("Title"), title);
    platform.fill(platform.getByLabel("Amount"), amount);
    platform.click(platform.getByRole("button", "Add expense"));
  }

  using Node = HeadlessDom::Node;
  FakePlatform platform;
  ExpenseStore store;
  Renderer renderer{platform};
};

TEST_F(ExpenseScreenTest, InvalidInputShowsEveryMessageAndFocusesTheFirstField) {
  EXPECT_TRUE(platform.hasText("No expenses yet"));
  // Submitting empty fields fails both checks, so focus goes to the title.
  platform.click(platform.getByRole("button", "Add expense"));
  EXPECT_TRUE(platform.hasText("Enter a title"));
  EXPECT_TRUE(platform.hasText("Enter an amount greater than 0"));
  EXPECT_EQ(platform.dom().focusedId(), platform.getByLabel("Title")->id);
  EXPECT_EQ(platform.getByLabel("Amount")->attr("aria-invalid"), "true");

  // Nothing typed is lost when the amount is wrong, and focus goes to the field to fix.
  add("Lunch", "-3");
  EXPECT_FALSE(platform.hasText("Enter a title"));
  EXPECT_TRUE(platform.hasText("Enter an amount greater than 0"));
  EXPECT_EQ(platform.getByLabel("Title")->value, "Lunch");
  EXPECT_EQ(platform.dom().focusedId(), platform.getByLabel("Amount")->id);
  EXPECT_TRUE(store.expenses().empty());
}

TEST_F(ExpenseScreenTest, AddedExpensesAppearInTheListAndTheChartAndCanBeRemoved) {
  add("Lunch", "12.5");
  platform.fill(platform.getByLabel("Title"), "Books");
  platform.fill(platform.getByLabel("Amount"), "40");
  // After fill, the amount field has focus, so Enter clicks the form's submit button.
  platform.press("Enter");  // Enter in the form submits it, as in a browser
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Lunch", "Books"}));
  // 12.5 is stored as 1250 cents and shown as "12.50".
  EXPECT_TRUE(platform.hasText("12.50"));
  EXPECT_EQ(platform.getByLabel("Title")->value, "") << "the form starts afresh";
  EXPECT_EQ(platform.dom().focusedId(), platform.getByLabel("Title")->id);
  EXPECT_EQ(bars(), 2u);
  EXPECT_EQ(platform.getByRole("img", "Expenses by size")->ns, Namespace::Svg);

  // Captures the Books row's element id, which the keyed list must keep after Lunch is removed.
  const auto booksRow = platform.getByRole("button", "Remove Books")->parent->id;
  platform.click(platform.getByRole("button", "Remove Lunch"));
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Books"}));
  EXPECT_EQ(platform.getByRole("button", "Remove Books")->parent->id, booksRow) << "the remaining row kept its element";
  EXPECT_EQ(bars(), 1u);
}

}  // namespace
}  // namespace tw::view
