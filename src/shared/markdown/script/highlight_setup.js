// Code highlighting in the markdown renderer's script engine. Returns the classed runs of a block as
// one flat array: start, length and scope name of each run, positions in UTF-16 code units.
function kestrineHighlight(hljs, code, language) {
    if (!hljs.getLanguage(language)) {
        return null;
    }
    var result = hljs.highlight(code, { language: language, ignoreIllegals: true });
    var runs = [];
    var position = 0;
    function walk(node, scope) {
        if (typeof node === 'string') {
            if (scope && node.length > 0) {
                runs.push(position, node.length, scope);
            }
            position += node.length;
            return;
        }
        var inner = node.scope ? node.scope : scope;
        var children = node.children;
        for (var i = 0; i < children.length; ++i) {
            walk(children[i], inner);
        }
    }
    walk(result._emitter.rootNode, '');
    return runs;
}
