## One containers.Map object referenced many times: each reference is built
## by a call into Octave, which the work budget charges, so a small stream
## cannot keep Octave busy for minutes. A modest sharing still decodes.
el = @mi_element; mat = @mi_matrix;
text = @(t) mat (4, 0, [1 numel(t)], el(16, uint8(t)));
fnames = @(varargin) [el(5, int32(16)) el(1, int8(cell2mat(cellfun(@(n) [double(n) zeros(1, 16 - numel (n))], varargin, 'UniformOutput', false))))];
cell1 = @(varargin) mat (1, 0, [1 numel(varargin)], varargin{:});
ser = mat (2, 0, [1 1], fnames ('keys', 'values', 'keyType', 'valueType'), ...
           cell1 (text ('a')), cell1 (mat (6, 0, [1 1], el(9, 1))), text ('char'), text ('any'));
sub = struct ('names', {{'containers.Map'}}, 'classes', [0 1], 'objects', [1 0 0 1], ...
              'type1', {{}}, 'type2', {{}}, 'dynamic', {{}}, 'values', {{}}, ...
              'defaults', {{mat(2, 0, [1 1], fnames ('serialization'), ser)}}, 'version', 4);
shared = @(n) mcos_stream (mi_opaque ('MCOS', 'containers.Map', mi_ref ([1 n], ones (1, n), 1)), sub);

y = bytes2value (shared (3));
assert (iscell (y) && numel (y) == 3 && all (cellfun (@(m) isa (m, 'containers.Map') && m('a') == 1, y)));
## 6,000 references in 24 KB: the budget allows about 4,400 calls.
msg = expect_error ('bytes2value:badStream', @bytes2value, shared (6000));
assert (! isempty (strfind (msg, 'referenced so often')), msg);
printf ('shared host objects: refused when shared beyond the budget\n');
