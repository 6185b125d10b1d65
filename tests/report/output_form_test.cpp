#include "report/output_form.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fake_io.hpp"
#include "report/outcome_builder.hpp"

namespace halvecote {
namespace {

using test::OutcomeBuilder;

// What a run asks of each form where no other test runs it: the answers that decide what goes
// to standard output and standard error, and the exit statuses a monitoring agent, a scheduled
// job or a person acts on.
TEST(OutputForm, EachFormAnswersForItself) {
  struct Case {
    OutputFormat format;
    bool echoes;
    bool shows_unreadable;
    bool has_problems_form;
    // A usage error.
    std::string usage_out;
    std::string usage_err;
    int usage_status;
    // A list of dumps that could not be opened.
    std::string list_out;
    int list_status;
    // A single check with an older row.
    int check_status;
    // A fleet whose only machine is compliant, but whose list broke off.
    int broken_list_status;
  };
  const std::string usage_err = "halvecote-check: unknown option '--frob'\n";
  const Case cases[] = {
      {OutputFormat::kText, true, true, true, "", usage_err, 64, "", 66, 1, 66},
      {OutputFormat::kJson, false, true, true, "", usage_err, 64, "", 66, 1, 66},
      {OutputFormat::kNagios, false, false, false, "HALVECOTE UNKNOWN - unknown option '--frob'\n",
       "", 3, "HALVECOTE UNKNOWN - cannot read the list of dumps l.txt\n", 3, 2, 3},
      {OutputFormat::kPrometheus, false, true, false, "", usage_err, 64, "", 66, 1, 66},
      // Intune takes a status other than 0, or words on standard error, for a broken script.
      {OutputFormat::kIntune, false, false, false, "", usage_err, 64, "", 66, 0, 66},
  };
  const CheckOutcome older =
      OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder).Build();
  const CheckOutcome compliant =
      OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant).Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    const std::unique_ptr<OutputForm> form = MakeOutputForm(c.format);
    EXPECT_EQ(form->EchoesMessages(), c.echoes);
    EXPECT_EQ(form->ShowsUnreadableFiles(), c.shows_unreadable);
    EXPECT_EQ(form->HasPolicyProblemsForm(), c.has_problems_form);

    test::StringOutput out;
    test::StringOutput err;
    EXPECT_EQ(form->WriteUsageError("unknown option '--frob'", out, err), c.usage_status);
    EXPECT_EQ(out.text(), c.usage_out);
    EXPECT_EQ(err.text(), c.usage_err);

    // The diagnostic says why in every form, the plugin's line included.
    test::StringOutput list_out;
    test::StringOutput list_err;
    EXPECT_EQ(form->WriteUnreadableList("l.txt", "gone", list_out, list_err), c.list_status);
    EXPECT_EQ(list_out.text(), c.list_out);
    EXPECT_EQ(list_err.text(), "halvecote-check: l.txt: gone\n");

    test::StringOutput check_out;
    EXPECT_EQ(form->WriteCheck(older, false, check_out), c.check_status);
    EXPECT_NE(check_out.text(), "");

    for (const bool list_failed : {true, false}) {
      SCOPED_TRACE(list_failed ? "the list broke off" : "the whole list");
      const std::unique_ptr<OutputForm> fleet = MakeOutputForm(c.format);
      const Policy policy;
      fleet->BeginFleet(policy);
      const RenderedMachine rendered = fleet->RenderMachine({"WS-1", compliant, ""}, false);
      test::StringOutput fleet_out;
      test::StringOutput fleet_err;
      fleet->WriteMachine("WS-1", compliant, rendered, fleet_out);
      FleetTotals totals;
      totals.Add(compliant);
      EXPECT_EQ(fleet->FinishFleet(totals, list_failed, fleet_out, fleet_err),
                list_failed ? c.broken_list_status : 0);
      EXPECT_EQ(fleet_err.text(), "");
      // A monitoring agent acts on the plugin's first line: it must say what the status says.
      if (c.format == OutputFormat::kNagios) {
        EXPECT_TRUE(
            fleet_out.text().starts_with(list_failed ? "HALVECOTE UNKNOWN - " : "HALVECOTE OK - "))
            << fleet_out.text();
      }
    }
  }
}

}  // namespace
}  // namespace halvecote
