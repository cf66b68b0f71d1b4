/*
 * Exercises the history mostly through Package, with the last test driving UndoHistory directly so
 * that the byte limit can be small. An editing call is an object from begin_edit: succeed() keeps
 * its changes, and leaving the scope without it rolls back the document and the history. The last
 * successful step stays pending until another call or an undo commits it, which is why the counts
 * below often include one uncommitted step.
 */
#include "package/undo_history.h"

#include <gtest/gtest.h>

#include "package/package.h"
#include "package/testing/zip_fixture.h"

namespace docx {
namespace {

using testing::bytes_of;
using testing::minimal_docx;
using testing::text_of;

Package open_doc() {
  auto pkg = Package::open(minimal_docx().build(), PackageLimits{});
  EXPECT_TRUE(pkg);
  return std::move(pkg).value();
}

std::string doc_text(const Package& pkg) { return std::string(*pkg.part_text(kDocumentPart)); }

// One successful editing call that writes the document part.
void edit(Package& pkg, std::string text, std::optional<std::string> selection = std::nullopt,
          bool merge = false) {
  // The selection given here is the one a later undo returns. With merge set, the call joins a
  // pending step if there is one, and its own selection is then not used.
  auto call = pkg.begin_edit(std::move(selection), merge);
  ASSERT_TRUE(pkg.set_part(kDocumentPart, text));
  call.succeed();
}

TEST(UndoResult, JsonIsCompactWithTheSelectionAsAString) {
  const std::pair<UndoResult, const char*> cases[] = {
      {{false, std::nullopt}, R"({"done":false,"selection":null})"},
      {{true, std::nullopt}, R"({"done":true,"selection":null})"},
      {{true, R"({"anchor":{"paragraph":1,"offset":2}})"},
       R"({"done":true,"selection":"{\"anchor\":{\"paragraph\":1,\"offset\":2}}"})"},
      {{true, "a\\b\n\t\x01\xC3\xB1"}, "{\"done\":true,\"selection\":\"a\\\\b\\n\\t\\u0001\xC3\xB1\"}"},
  };
  for (const auto& [result, json] : cases) EXPECT_EQ(result.to_json(), json);
}

TEST(UndoHistory, KeepsTheNewest200Steps) {
  Package pkg = open_doc();
  for (int i = 1; i <= 205; ++i) edit(pkg, "v" + std::to_string(i), "sel" + std::to_string(i));
  // Of 205 steps, numbers 6 to 205 remain, so exactly 200 undos succeed. Undoing step 6 restores
  // the text written by step 5, and nothing is left to go further back.
  for (int i = 205; i > 5; --i) {
    const auto outcome = pkg.undo();
    ASSERT_TRUE(outcome.result.done) << i;
    EXPECT_EQ(outcome.result.selection, "sel" + std::to_string(i));
  }
  EXPECT_EQ(doc_text(pkg), "v5");
  EXPECT_FALSE(pkg.can_undo());
  EXPECT_EQ(pkg.undo().result.to_json(), R"({"done":false,"selection":null})");
  EXPECT_EQ(pkg.history().redo_size(), 200u);
}

TEST(UndoHistory, UndoAndRedoSwapWholePartsAndReturnSelections) {
  Package pkg = open_doc();
  const std::string original = doc_text(pkg);
  EXPECT_FALSE(pkg.can_undo());
  // Typing three characters with the merge flag: one step, the first call's selection.
  edit(pkg, "a", "first", true);
  EXPECT_TRUE(pkg.can_undo()) << "a pending step with a saved part counts";
  edit(pkg, "ab", "second", true);
  // Lands on the pending step, and the third merged call leaves it in place. Undo answers with the
  // selection from before the step, redo with this one from after it.
  pkg.set_step_selection_after("after");
  edit(pkg, "abc", "third", true);
  const auto undone = pkg.undo();  // commits the pending step itself
  EXPECT_EQ(undone.result.to_json(), R"({"done":true,"selection":"first"})");
  EXPECT_EQ(doc_text(pkg), original);
  EXPECT_FALSE(pkg.can_undo());
  EXPECT_TRUE(pkg.can_redo());
  const auto redone = pkg.redo();
  EXPECT_EQ(redone.result.to_json(), R"({"done":true,"selection":"after"})");
  EXPECT_EQ(doc_text(pkg), "abc");
  EXPECT_EQ(pkg.redo().result.to_json(), R"({"done":false,"selection":null})");
}

TEST(UndoHistory, RedoSurvivesOnlyEditsThatChangeNothing) {
  Package pkg = open_doc();
  edit(pkg, "one");
  edit(pkg, "two");
  pkg.undo();
  {
    auto call = pkg.begin_edit(std::string("sel"));  // changes nothing
    // The call recorded no part, so its step is dropped at the next commit and the redo stack is
    // never cleared. Clearing depends on record_change saving something, not on a call having
    // begun.
    call.succeed();
  }
  EXPECT_TRUE(pkg.can_redo());
  EXPECT_EQ(pkg.redo().result.to_json(), R"({"done":true,"selection":null})") << "no caret stored";
  pkg.undo();
  // This edit does record a part, so the step for "two" can no longer be redone, and undoing
  // "three" leads back to "one".
  edit(pkg, "three");
  EXPECT_FALSE(pkg.can_redo());
  EXPECT_TRUE(pkg.undo().result.done);
  EXPECT_EQ(doc_text(pkg), "one");
}

TEST(UndoHistory, UndoingAPictureRemovesItsPartAndRestoresTheOthers) {
  Package pkg = open_doc();
  const std::string types(*pkg.part_text(kContentTypesPart));
  const auto revision = pkg.edit_revision();
  {
    auto call = pkg.begin_edit(std::string("s"));
    ASSERT_TRUE(pkg.add_media_part(bytes_of("img"), MediaKind::png));
    call.succeed();
  }
  auto outcome = pkg.undo();
  // The picture and the relationships part did not exist before the call, so undo removes them,
  // whereas the content types part gets its old text back. The comparison also fixes the order of
  // the names.
  EXPECT_EQ(outcome.restored_parts,
            (std::vector<std::string>{"word/media/image1.png", "[Content_Types].xml", "word/_rels/document.xml.rels"}));
  EXPECT_FALSE(pkg.has_part("word/media/image1.png"));
  EXPECT_FALSE(pkg.has_part(kDocumentRelsPart));
  EXPECT_EQ(std::string(*pkg.part_text(kContentTypesPart)), types);
  // The revision keeps rising on undo instead of returning to its old number, so anything keyed on
  // it cannot mistake the restored state for an earlier one.
  EXPECT_GT(pkg.edit_revision(), revision);
  EXPECT_FALSE(outcome.style_inputs_changed);
  pkg.redo();
  EXPECT_EQ(text_of(*pkg.part_bytes("word/media/image1.png")), "img");
  EXPECT_TRUE(pkg.has_part(kDocumentRelsPart));
}

TEST(UndoHistory, ReportsWhenStylesMustBeReread) {
  const std::pair<const char*, bool> cases[] = {
      {"word/document.xml", false},      {"word/styles.xml", true}, {"word/numbering.xml", true},
      {"word/theme/theme1.xml", true},   {"word/footer1.xml", false},
  };
  for (const auto& [part, rereads] : cases) {
    // A fresh package for each case keeps a flag raised by one part from affecting the next.
    Package pkg = open_doc();
    auto call = pkg.begin_edit(std::nullopt);
    ASSERT_TRUE(pkg.set_part(part, std::string_view("<x/>")));
    call.succeed();
    EXPECT_EQ(pkg.undo().style_inputs_changed, rereads) << part;
    EXPECT_EQ(pkg.redo().style_inputs_changed, rereads) << part;
  }
}

TEST(UndoHistory, UndoRederivesTheBackground) {
  Package pkg = open_doc();
  {
    auto call = pkg.begin_edit(std::nullopt);
    ASSERT_TRUE(pkg.set_part(kDocumentPart, std::string_view("<w:document><w:background w:color=\"1F3864\"/></w:document>")));
    // The color and picture are set on the package beside its parts, while undo steps hold parts
    // only. Both values therefore have to be worked out again from the restored parts, in either
    // direction.
    pkg.set_background_color("1F3864");
    ASSERT_TRUE(pkg.set_part("word/media/background.jpeg", std::string_view("jpg")));
    pkg.register_part_name("word/media/background.jpeg");
    pkg.set_background_picture({"jpeg", std::make_shared<const Bytes>(bytes_of("jpg"))});
    call.succeed();
  }
  pkg.undo();
  EXPECT_EQ(pkg.background_color(), "FFFFFF");
  EXPECT_EQ(pkg.background_picture().bytes, nullptr);
  EXPECT_EQ(pkg.background_picture().extension, "png");
  pkg.redo();
  EXPECT_EQ(pkg.background_color(), "1F3864");
  ASSERT_NE(pkg.background_picture().bytes, nullptr);
  EXPECT_EQ(text_of(*pkg.background_picture().bytes), "jpg");
  EXPECT_EQ(pkg.background_picture().extension, "jpeg");
}

// Everything observable about the package and its history, for before/after comparisons.
std::string snapshot(Package& pkg) {
  std::string s;
  for (const auto& name : pkg.part_names()) s += name + "=" + text_of(*pkg.part_bytes(name)) + ";";
  // The order is listed apart from the contents, so a part that is restored in a different place
  // still shows up as a difference.
  for (const auto& name : pkg.part_order()) s += name + ",";
  s += "|bg=" + pkg.background_color();
  s += "|undo=" + std::to_string(pkg.history().undo_size()) + "|redo=" + std::to_string(pkg.history().redo_size());
  s += pkg.can_undo() ? "|can-undo" : "";
  return s;
}

TEST(EditCall, AFailingCallLeavesDocumentAndHistoryAsTheyWere) {
  struct Case {
    const char* what;
    bool merge;
  };
  for (const Case c : {Case{"new step", false}, Case{"merged into the pending step", true}}) {
    Package pkg = open_doc();
    edit(pkg, "kept-1", "s1");
    edit(pkg, "kept-2", "s2");
    pkg.undo();          // a redo step exists
    edit(pkg, "typed", "s3", true);  // pending step with a saved part
    pkg.set_step_selection_after("after-3");
    const std::string before = snapshot(pkg);
    const auto revision = pkg.edit_revision();
    {
      // Without merge the call first commits the "typed" step, and rolling back must take it off
      // the stack and make it pending again. With merge the call adds to that step, and rolling
      // back must trim it to its earlier parts.
      auto call = pkg.begin_edit(std::string("failing"), c.merge);
      ASSERT_TRUE(pkg.set_part(kDocumentPart, std::string_view("half-done")));
      ASSERT_TRUE(pkg.add_media_part(bytes_of("img"), MediaKind::gif));
      pkg.register_part_name("word/media/image1.gif");
      pkg.set_background_color("000000");
      // In the merged case this overwrites "after-3" on the shared step, which the redo below
      // expects to find restored.
      pkg.set_step_selection_after("never");
      // no succeed(): the call failed
    }
    EXPECT_EQ(snapshot(pkg), before) << c.what;
    EXPECT_GT(pkg.edit_revision(), revision) << "caches built during the call are dropped";
    // The pending step is the one from before, with its own selections.
    EXPECT_EQ(pkg.undo().result.selection, "s3") << c.what;
    EXPECT_EQ(doc_text(pkg), "kept-1") << c.what;
    EXPECT_EQ(pkg.redo().result.selection, "after-3") << c.what;
    EXPECT_EQ(doc_text(pkg), "typed") << c.what;
  }
}

TEST(EditCall, AFailingCallRestoresAStepItsCommitEvicted) {
  Package pkg = open_doc();
  for (int i = 1; i <= 201; ++i) edit(pkg, "v" + std::to_string(i));  // 200 committed + 1 pending
  {
    auto call = pkg.begin_edit(std::nullopt);  // commits the pending step, evicting the oldest
    ASSERT_TRUE(pkg.set_part(kDocumentPart, std::string_view("x")));
  }
  // Rolling back returns step 1 to the front and makes step 201 pending again. The first undo then
  // commits step 201, which evicts step 1 once more, so 200 undos succeed and the text stops at
  // "v1".
  int undone = 0;
  while (pkg.undo().result.done) ++undone;
  EXPECT_EQ(undone, 200);
  EXPECT_EQ(doc_text(pkg), "v1");
}

TEST(EditCall, NestedCallsShareTheOuterJournal) {
  Package pkg = open_doc();
  const std::string before = snapshot(pkg);
  {
    auto outer = pkg.begin_edit(std::nullopt);
    {
      auto inner = pkg.begin_edit(std::nullopt);
      ASSERT_TRUE(pkg.set_part(kDocumentPart, std::string_view("inner")));
      // Success of the inner call is not final: the outer call ends without succeed(), so the
      // inner write is undone too.
      inner.succeed();
    }
  }
  EXPECT_EQ(snapshot(pkg), before);
}

TEST(UndoHistory, BoundedByBytesKeepingTheNewestStep) {
  const std::uint64_t limit = 3000;
  UndoHistory history(limit);
  // Each step weighs 1000 bytes plus the 17 of the part name. Two steps make 2034, within the
  // limit of 3000, but a third would make 3051, so two remain.
  const auto big = std::make_shared<const Bytes>(limit / 3, 'b');
  for (int i = 0; i < 5; ++i) {
    history.begin_step(std::nullopt);
    history.record_change("word/document.xml", big);
  }
  history.commit_step();
  EXPECT_EQ(history.undo_size(), 2u);
  // A single step larger than the budget stays undoable.
  const auto huge = std::make_shared<const Bytes>(limit + 1, 'h');
  history.begin_step(std::nullopt);
  history.record_change("word/document.xml", huge);
  // The new step alone weighs 3018 bytes. Both older steps are evicted to make room, and trimming
  // then stops because one step is left.
  history.commit_step();
  EXPECT_EQ(history.undo_size(), 1u);
}

}  // namespace
}  // namespace docx
