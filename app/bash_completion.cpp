/*
 * Builds the bash completion script as one string, from fixed shell text and parts generated from
 * the `OptionRules()` table. The table supplies the list of option words, the test for options
 * that take a value, and the completion of those values. When bash completes a word, `_zarquex`
 * walks the words before it, asks `_zarquex_value_option` which of them take the next word, and
 * then completes an option's value, an option or an argument.
 */
#include "app/bash_completion.h"

#include <string_view>

#include "app/options.h"

namespace zarquex {

namespace {

// `text` in single quotes for bash.
std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single-quoted bash string cannot contain a single quote, so the string is closed, an
      // escaped quote added and a new string opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string LongForm(const TOptionRule& rule) { return "--" + std::string(rule.Long); }
std::string ShortForm(const TOptionRule& rule) { return std::string("-") + rule.Short; }
bool TakesValue(const TOptionRule& rule) { return !rule.Value.empty(); }

// What every option is typed as: "-o", "--output-dir=" for a value, "--indexed".
std::string OptionWords() {
  std::string words;
  for (const TOptionRule& rule : OptionRules()) {
    if (rule.Short != '\0') words += ShortForm(rule) + " ";
    // The trailing "=" is also what `_zarquex` looks for in a sole match to leave out the space
    // after it, so that the value can follow directly.
    words += LongForm(rule) + (TakesValue(rule) ? "= " : " ");
  }
  return words + "--";
}

// _zarquex_value_option WORD: sets _zarquex_option to the option whose
// value the word after WORD is, and succeeds, when WORD is such an option
// or a group of short options that ends in one ("-qo"). No subshell: it
// runs for every option word typed.
std::string ValueOptionFunction() {
  std::string longs;
  std::string shortValues;
  std::string shortFlags;
  for (const TOptionRule& rule : OptionRules()) {
    if (TakesValue(rule)) longs += (longs.empty() ? "" : "|") + LongForm(rule);
    if (rule.Short == '\0') continue;
    if (TakesValue(rule)) {
      // The status is 0 only when the letter ends the word. In "-qo", with q a flag, o is at k = 2
      // of length 3, so 2 != 2 gives 0 and the next word is the value. In "-oq", k = 1 gives 1:
      // the rest of the word is already the value.
      shortValues += std::string("          ") + rule.Short + ") _zarquex_option=" + ShortForm(rule) +
                     "; return $((k != ${#word} - 1)) ;;\n";
    } else {
      shortFlags += rule.Short;
    }
  }
  std::string f =
      "_zarquex_value_option() {\n"
      "  local word=$1 k\n"
      "  _zarquex_option=\n"
      "  case $word in\n"
      "    --*=*) return 1 ;;\n";
  // Without a long option that takes a value this arm would have an empty pattern, which bash
  // rejects as a syntax error.
  if (!longs.empty()) f += "    " + longs + ") _zarquex_option=$word; return 0 ;;\n";
  // The `--*` arm must come before `-?*`, which would match long flags too and read them letter by
  // letter.
  f +=
      "    --*) return 1 ;;\n"
      "    -?*)\n"
      "      for ((k = 1; k < ${#word}; k++)); do\n"
      "        case ${word:k:1} in\n" +
      shortValues;
  // A flag's arm is empty, so the loop goes on to the next letter; a word of flags alone reaches
  // the final `return 1`.
  if (!shortFlags.empty()) f += "          [" + shortFlags + "]) ;;\n";
  f +=
      "          *) return 1 ;;\n"
      "        esac\n"
      "      done ;;\n"
      "  esac\n"
      "  return 1\n"
      "}\n";
  return f;
}

// _zarquex_value OPTION WORD: completes WORD as OPTION's value.
std::string ValueFunction() {
  std::string f =
      "_zarquex_value() {\n"
      "  case $1 in\n";
  for (const TOptionRule& rule : OptionRules()) {
    if (!TakesValue(rule)) continue;
    // Both spellings share one arm, as in "-o|--output-dir)", because `_zarquex_value_option`
    // reports a short option as "-o" and a long one as the word typed.
    f += "    " + (rule.Short != '\0' ? ShortForm(rule) + "|" : std::string()) + LongForm(rule) + ") ";
    switch (rule.Completion) {
      case TValueCompletion::Files: f += "_zarquex_names -f \"$2\""; break;
      case TValueCompletion::Directories: f += "_zarquex_names -d \"$2\""; break;
      case TValueCompletion::Words: f += "_zarquex_words " + ShellQuoted(rule.Words) + " \"$2\""; break;
      case TValueCompletion::Nothing: f += "COMPREPLY=()"; break;
    }
    f += " ;;\n";
  }
  f +=
      "    *) _zarquex_names -f \"$2\" ;;\n"
      "  esac\n"
      "}\n";
  return f;
}

}  // namespace

std::string BashCompletionScript() {
  std::string script =
      "# shellcheck shell=bash\n"
      "# bash completion for zarquex, made by its build from the program's\n"
      "# option table: every option, anywhere before \"--\"; each option's\n"
      "# values; file names for the ROM and the planes for the third argument.\n"
      "\n"
      "# _zarquex_names -f|-d WORD: file or directory names, one a line, so\n"
      "# that blanks and wildcards in names stay as they are.\n"
      "_zarquex_names() {\n"
      "  mapfile -t COMPREPLY < <(compgen \"$1\" -- \"$2\")\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  return 0\n"
      "}\n"
      "\n"
      "# _zarquex_words WORDS WORD\n"
      "_zarquex_words() {\n"
      "  mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$2\")\n"
      "}\n"
      "\n";
  script += ValueOptionFunction() + "\n" + ValueFunction() + "\n";
  // With "-o out rom 1" before the cursor, "-o" takes "out" along, "rom" and "1" raise `arg` to 2,
  // and `map:2` offers the planes. A word such as "-5" counts as an argument, not as an option.
  // The names "--all" and "--list" and the planes are written out here rather than taken from the
  // table, so a change to them must be made here too.
  script +=
      "_zarquex() {\n"
      "  # shellcheck disable=SC2034 # prev is _init_completion's to set\n"
      "  local cur prev words cword\n"
      "  if declare -F _init_completion >/dev/null; then\n"
      "    _init_completion || return\n"
      "  else\n"
      "    cur=${COMP_WORDS[COMP_CWORD]}\n"

      "    words=(\"${COMP_WORDS[@]}\")\n"
      "    cword=$COMP_CWORD\n"
      "  fi\n"
      "\n"
      "  # Which argument the word is: the words before it that are neither\n"
      "  # options nor an option's value (bash splits \"--scale=2\" at the \"=\"\n"
      "  # into three words); after \"--\" every word is an argument. `option`\n"
      "  # is set when the word is an option's value.\n"
      "  local i word option='' arg=0 mode=map ended='' _zarquex_option\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    word=${words[i]}\n"
      "    if [[ -z $ended ]]; then\n"
      "      case $word in\n"
      "        --) ended=yes; continue ;;\n"
      "        --all | --list) mode=one; continue ;;\n"
      "      esac\n"
      "      if [[ $word == -* && ! $word =~ ^-[0-9]*$ ]]; then\n"
      "        if _zarquex_value_option \"$word\"; then\n"
      "          option=$_zarquex_option\n"
      "          if ((i + 1 < cword)) && [[ ${words[i+1]} == = ]]; then ((i++)); fi\n"
      "          ((i + 1 == cword)) && break\n"
      "          ((i++))\n"
      "        fi\n"
      "        option=\n"
      "        continue\n"
      "      fi\n"
      "    fi\n"
      "    ((arg++))\n"
      "  done\n"
      "\n"
      "  if [[ -n $option ]]; then\n"
      "    [[ $cur == = ]] && cur=\n"
      "    _zarquex_value \"$option\" \"$cur\"\n"
      "    return 0\n"
      "  fi\n"
      "  if [[ -z $ended && $cur == -* && ! $cur =~ ^-[0-9]+$ ]]; then\n"
      "    _zarquex_words " +
      ShellQuoted(OptionWords()) +
      " \"$cur\"\n"
      "    if [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]]; then compopt -o nospace 2>/dev/null; fi\n"
      "    return 0\n"
      "  fi\n"
      "  case $mode:$arg in\n"
      "    *:0) _zarquex_names -f \"$cur\" ;;\n"
      "    map:2) _zarquex_words 'A B AB' \"$cur\" ;;\n"
      "    *) COMPREPLY=() ;;\n"
      "  esac\n"
      "  return 0\n"
      "} &&\n"
      "  complete -F _zarquex zarquex\n";
  return script;
}

}  // namespace zarquex
