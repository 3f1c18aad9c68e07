#!/usr/bin/env bash
# rendova-flow --draw: a model's blocks and routes as a picture through Graphviz, valid SVG
# with every block in it; a picture that is its model file, and a bad model, refused.
# Usage: Draw.sh RENDOVA_FLOW SOURCE_DIR WORK_DIR
. "$(dirname "$0")/Common.sh"
"$flow" --draw "$source/examples/blocks/shared.toml" shared.svg >drawn.out
[ "$(cat drawn.out)" = "shared.svg: the blocks of $source/examples/blocks/shared.toml, 8 blocks" ] ||
    fail "--draw says: $(cat drawn.out)"
xmllint --noout shared.svg || fail "the picture is no valid SVG"
for block in orders repairs crew take_order take_repair work done out; do
    grep -q "<title>$block</title>" shared.svg || fail "no block $block in the picture"
done
cp "$source/examples/blocks/mm3.toml" model.toml
status=0
"$flow" --draw model.toml model.toml 2>refused.err || status=$?
[ $status = 2 ] && [ "$(cat refused.err)" = "rendova-flow: --draw: the picture 'model.toml' is the model file it draws" ] ||
    fail "a picture over its model file: exit status $status, $(cat refused.err)"
cmp -s model.toml "$source/examples/blocks/mm3.toml" || fail "the model file was changed"
printf '[model]\ntitle = "t"\n[a]\nkind = "sourc"\n' >bad.toml
status=0
"$flow" --draw bad.toml bad.svg 2>bad.err || status=$?
[ $status = 2 ] && [ ! -e bad.svg ] && grep -q "^rendova-flow: bad.toml:4:8: block 'a': unknown kind 'sourc'" bad.err ||
    fail "a bad model drawn: exit status $status, $(cat bad.err)"
echo "rendova-flow draws block models"
