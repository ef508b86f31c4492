// Runs a row of the black-box table; the rows are in the files of each
// concern (INSTANTIATE_TEST_SUITE_P(Runs, CliTest, ...)).

#include "cli_case.h"

#include "same_text.h"

namespace cli {

TEST_P(CliTest, OutputStatusAndFiles)
{
    const CliCase& c = GetParam();
    if (const char* reason = reason_to_skip(c.needs))
        GTEST_SKIP() << reason;
    if (c.invocation.standard_output != StandardOutput::captured && launcher_has("captured-only"))
        GTEST_SKIP() << "the launcher's standard output is always captured";
    ScratchDirectory scratch;
    for (const auto& [name, content] : c.before)
        write_file(scratch.path / name, content);
    if (c.setup)
        c.setup(scratch.path);
    const Result result = run_program(scratch.path, c.invocation);
    if (has_launcher() && result.status == CANNOT_EXPRESS)
        GTEST_SKIP() << why_cannot_express(result);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable(c.after));
    if (tells_refusals()) {
        EXPECT_EQ(refusal_of(result), c.refusal);
    }
}

} // namespace cli
