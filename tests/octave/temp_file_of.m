## f = temp_file_of (b): writes the bytes b to a new temporary .mat file and
## answers its path.
function f = temp_file_of (b)
  f = [tempname() '.mat'];
  fid = fopen (f, 'w');
  fwrite (fid, b);
  fclose (fid);
endfunction
