"""The table of bad settings (tests/settings/bad_settings.tsv) the command
line is held to, held against the module: each play or score row's value
raises ValueError with the library's text, its settings named by the
module's keywords, and nothing is written."""
import ast
import pathlib
import re

import pytest
import velmar

TABLE = pathlib.Path(__file__).resolve().parent.parent / "settings" / "bad_settings.tsv"


def rows():
    lines = [line for line in TABLE.read_text().splitlines() if line and not line.startswith("#")]
    found = []
    for number, line in enumerate(lines[1:], start=2):
        verb, key, _, value, problem = line.split("\t")
        if verb in ("play", "score") and value:
            found.append(pytest.param(verb, key, value, problem, id=f"{verb}-{key}-{value}"))
    return found


def keywords(key, value):
    value = float("nan") if value == "float('nan')" else ast.literal_eval(value)
    if key == "depth,nodes":
        return {"depth": value[0], "nodes": value[1]}
    return {key: value}


@pytest.mark.parametrize("verb,key,value,problem", rows())
def test_each_bad_setting_raises_the_rules_text(tmp_path, verb, key, value, problem):
    given = {"engine": "/no/such/engine", **keywords(key, value)}
    said = re.sub(r"\{(\w+)\}", r"\1", problem).replace("{{", "{")
    with pytest.raises(ValueError) as raised:
        if verb == "play":
            velmar.generate(str(tmp_path / "out"), **given)
        else:
            (tmp_path / "in.log").write_text("")
            velmar.score_positions(str(tmp_path / "in.log"), str(tmp_path / "out.log"), **given)
    assert str(raised.value) == said
    assert not (tmp_path / "out").exists() and not (tmp_path / "out.log").exists()
